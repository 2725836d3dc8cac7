#include "host/modelhost/output.h"

int main(int argc, char** argv) { return driver::RunMain(std::vector<std::string>(argv + 1, argv + argc)); }
