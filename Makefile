# The two commands: `make play` and `make test` (./make.sh runs them on a
# machine without make). Each target first installs what it needs.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: play test bench fuzz setup clean

setup:
	@bash scripts/setup all

# The program and the demo's data (pictures, sounds, tables, settings) are
# built together into build/play, and the program runs there.
play:
	@bash scripts/setup play
	cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUME_TESTS=OFF
	cmake --build build/play -j $(JOBS)
	@# The demo's settings again when they changed after the copy; otherwise
	@# the copy the program wrote its window and screen mode into is kept.
	@[ build/play/config.cfg -nt demo/config.cfg ] || cp demo/config.cfg build/play/config.cfg
	cd build/play && ./brume

test:
	@bash scripts/setup test
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUME_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench:
	@bash scripts/setup bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUME_TESTS=OFF -DBRUME_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$$b"; done

# Corpus and crash folders are named absolutely: a target may enter a
# scratch folder of its own for the files it reads.
fuzz:
	@bash scripts/setup fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRUME_SANITIZE=ON -DBRUME_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/fuzz_*; do \
	  n=$$(basename $$f); n=$${n#fuzz_}; [ "$$n" = replay ] && continue; \
	  mkdir -p build/fuzz/corpus/$$n fuzz/crashers/$$n; \
	  seeds=$(CURDIR)/fuzz/corpus/$$n; [ -d $$seeds ] || seeds=; \
	  echo "== $$n"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(CURDIR)/fuzz/crashers/$$n/ $(CURDIR)/build/fuzz/corpus/$$n $$seeds || exit 1; \
	done

clean:
	rm -rf build
