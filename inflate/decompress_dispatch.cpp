// DecompressDispatch: routes a request to the program-wide engine.
#include "inflate/decompress_dispatch.h"

#include "inflate/status.h"

namespace inflate {

DecompressEngine& TheDecompressEngine() {
  static DecompressEngine engine;
  return engine;
}

std::int16_t DecompressDispatch(DecompressRequest* request) {
  if (request == nullptr) return kReadWriteFailure;
  DecompressEngine& engine = TheDecompressEngine();
  switch (request->opCode) {
    case kDecompressStart: return engine.Start(*request);
    case kDecompressStream: return engine.Decompress(*request);
    case kDecompressCleanUp: return engine.CleanUp();
    default: return kReadWriteFailure;  // not an operation; the patch engine answers the same
  }
}

}  // namespace inflate
