// The two control transfers that use exceptions: quitting the application
// and ending a micro-thread. Both carry a 32-bit code.
#pragma once
#include <cstdint>

class KestException {
public:
    explicit KestException(uint32_t code = 0) : code_(code) {}
    virtual ~KestException() = default;
    virtual const char* GetMessage() const { return ""; }
    uint32_t code() const { return code_; }

private:
    uint32_t code_;
};

// Thrown by the frame step once a quit is requested; unwinds every waiting
// routine up to the application's Run.
class KestAppQuitException : public KestException {
public:
    KestAppQuitException() : KestException(0) {}
};
