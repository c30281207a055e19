# The two entry points: `make run` builds dormcut and runs it on a freshly generated sample host,
# keeping its sysop (record 0);
# `make test` builds the sanitized test build and runs every test. The releases, made by CPack
# (cmake/packaging.cmake): `make deb` the Debian package in BUILD, `make zip` the Windows zip in
# WIN_BUILD.
BUILD ?= build
TEST_BUILD ?= build-test
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE ?= sample
DAYS ?= 90

.PHONY: run build test deps test-deps deb zip clean

deps:
	bash scripts/install-deps

test-deps:
	bash scripts/install-deps --tests

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDORMCUT_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	rm -rf $(SAMPLE)
	$(BUILD)/tools/dormcut-mkhost $(SAMPLE) --users 500 --inactive 0.3 --deleted 0.1 --days $(DAYS) --seed 7
	$(BUILD)/dormcut --keep '#0' $(SAMPLE) $(DAYS)

test: test-deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDORMCUT_SANITIZE=ON -DDORMCUT_TESTS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
deb: build
	bash scripts/install-deps dpkg-dev file
	cd $(BUILD) && cpack -G DEB

zip: deps
	bash scripts/install-deps g++-mingw-w64-x86-64
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DDORMCUT_TESTS=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(WIN_BUILD) $(SAMPLE)
