#include "norvasta/main.h"

int main(int argc, char** argv) { return norvasta::main::calistir(argc, argv); }
