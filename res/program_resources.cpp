// Registering the embedded resources. The bytes themselves are in the generated
// program_resources_data.cpp.
#include "res/program_resources.h"

namespace res {

platform::module::ModuleHandle RegisterProgramResources() {
  return platform::module::Modules().RegisterProgramInstance(ProgramResourceBytes());
}

}  // namespace res
