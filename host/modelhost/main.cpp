/*
 * Sets the heap's thresholds before RunMain allocates, then returns its exit status.
 */
#include "host/modelhost/heap.h"
#include "host/modelhost/output.h"

int main(int argc, char** argv) {
    driver::PrepareHeap();
    return driver::RunMain(std::vector<std::string>(argv + 1, argv + argc));
}
