// Threads started where none may be had: a machine at its process limit,
// or short of memory, refuses a new one (EAGAIN). Whoever starts one
// through here hears of it and does its work another way, where the
// exception std::thread throws would end the program.
#pragma once
#include <functional>
#include <string>
#include <thread>

namespace platform {

// Starts `run` on `thread` (not running); false, with the system's reason
// in `why` when given, when no thread can be made.
bool StartThread(std::thread* thread, std::function<void()> run, std::string* why = nullptr);

// Tests: while set, every start is refused as the system refuses one.
void RefuseThreadStartsForTest(bool refuse);

}  // namespace platform
