// A minimal front end of the resource compiler, `res_compiler SCRIPT -o FILE`, used to build the
// embedded resources in the fuzz configuration, which builds no uqarn-tool. Everywhere else the
// build uses `uqarn-tool lang`, which runs the same compiler.
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/rc/compiler.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[2], "-o") != 0) {
    std::cerr << "usage: res_compiler SCRIPT -o FILE\n";
    return 2;
  }
  auto module = tools::rc::CompileScriptFile(argv[1], {"UQARN", ""});
  if (!module) {
    std::cerr << module.error() << "\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(module->data()), static_cast<std::streamsize>(module->size()));
  return out ? 0 : 1;
}
