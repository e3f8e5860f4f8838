# The two commands: `make play` and `make test` (./make.sh runs them on a
# machine without make). Each target first installs what it needs.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: play test tsan bench fuzz setup clean

setup:
	@bash scripts/setup all

# The program and the demo's data (pictures, sounds, tables, settings) are
# built together into build/play, and the program runs there.
BUILD_PLAY = cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUME_TESTS=OFF && cmake --build build/play -j $(JOBS)

play:
	@bash scripts/setup play
	$(BUILD_PLAY)
	@# The demo's settings again when they changed after the copy; otherwise
	@# the copy the program wrote its window and screen mode into is kept.
	@[ build/play/config.cfg -nt demo/config.cfg ] || cp demo/config.cfg build/play/config.cfg
	cd build/play && ./brume

# The tests run in build/test, built with the sanitizers; the end-to-end
# replays run a second time against build/play, the Release program readers
# run (whose large-block memory paths the sanitized build turns off).
test:
	@bash scripts/setup test
	$(BUILD_PLAY)
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUME_SANITIZE=ON -DBRUME_RELEASE_PROGRAM_DIR=$(CURDIR)/build/play
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

# The same tests built with ThreadSanitizer instead, in build/tsan: the
# program's threads (fonts, memory warming, blurs, the global save) and the
# fibers' switches under the race checker. Too slow for every change; the
# e2e replays run only against this build.
tsan:
	@bash scripts/setup tsan
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUME_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

# Each bench has BENCH_DEADLINE seconds, well above the longest honest run:
# one still running then is hung, ended and named.
BENCH_DEADLINE ?= 900

bench:
	@bash scripts/setup bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUME_TESTS=OFF -DBRUME_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@# Run inside the build folder: the engine writes its logs where it runs.
	@# Every bench runs; the ones that failed, crashed or printed no rows,
	@# rows that ended in an error (with its cause) and rows that state
	@# neither a goal with its verdict nor "reference" are named at the end
	@# and make bench fails (scripts/bench-all), as does a bench that hung.
	@# Whatever a bench started ends with it, however it ends.
	@cd build/bench && bash $(CURDIR)/scripts/bench-all $(BENCH_DEADLINE)

# The targets run inside build/fuzz (the engine writes its logs where it
# runs), each for FUZZ_SECONDS; one input running past FUZZ_TIMEOUT seconds
# is a hang: libFuzzer saves it as timeout-* and stops that target, instead
# of waiting its own twenty minutes. A target that finds something does not
# stop the others; the ones that failed are listed at the end
# (scripts/fuzz-all).
FUZZ_TIMEOUT ?= 10

fuzz:
	@bash scripts/setup fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRUME_SANITIZE=ON -DBRUME_FUZZ=ON -DBRUME_TESTS=OFF
	cmake --build build/fuzz -j $(JOBS)
	@cd build/fuzz && bash $(CURDIR)/scripts/fuzz-all $(CURDIR) $(FUZZ_SECONDS) $(FUZZ_TIMEOUT)

clean:
	rm -rf build
