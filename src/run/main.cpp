#include "run/driver.h"

int main(int argc, char* argv[]) { return halvex::RunMain(argc, argv); }
