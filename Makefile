# Two entry points for a fresh Debian 12 machine:
#   make run   installs missing packages, builds a release build and starts the game
#   make test  installs missing packages, builds with ASan/UBSan and runs every test
SHELL := /bin/bash
JOBS ?= $(shell nproc)
ARGS ?=

# Debian packages the build, the tests and the game need.
DEB_PACKAGES := cmake make g++ clang lld pkg-config git \
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev \
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev \
  libcurl4-openssl-dev libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev googletest libbenchmark-dev libbox2d-dev libclang-rt-14-dev \
  fonts-dejavu-core fonts-wqy-microhei ca-certificates python3 xvfb xauth

.PHONY: run test deps build-release build-test bench clean

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages: $$missing"; \
	  SUDO=; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing; \
	fi

build-release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS) --target skarnoth

run: build-release
	./build/release/app/skarnoth $(ARGS)

build-test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSKARNOTH_SANITIZE=ON
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSKARNOTH_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
