/*
 * Passes the command-line arguments to RunCli and returns its result.
 */
#include <iostream>

#include "host/driver/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return driver::RunCli(args, std::cout, std::cerr);
}
