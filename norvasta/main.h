#pragma once
// The start-up sequence: from the process's arguments to its exit code.

namespace norvasta::main {

int calistir(int argc, char** argv);

}  // namespace norvasta::main
