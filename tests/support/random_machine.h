// A random machine for the CPU fuzz tests: random registers, modes, flags,
// interrupt and timer state, random code and data in the cartridge, IWRAM
// and both ends of EWRAM, and a start in ARM or THUMB state at a random or
// interesting address. The same seed always gives the same machine.
#pragma once

#include <random>

void randomMachine(std::mt19937& rng);
