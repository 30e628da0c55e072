// The decompression engine's one entry point and its program-wide instance.
//
// DecompressDispatch serves one request at a time on the calling thread: start (opCode 1),
// decompress one stream (3) and clean up (4). Callbacks run inside the call and must not call it
// again. The engine is called QARN4 in the runtime's messages.
#pragma once

#include <cstdint>

#include "inflate/decompress_engine.h"
#include "inflate/decompress_request.h"

namespace inflate {

// Returns 0 or a negative status (inflate/status.h). An opCode that is not an operation returns
// -1 and changes nothing.
std::int16_t DecompressDispatch(DecompressRequest* request);

// The program-wide engine that DecompressDispatch serves; tests reset it with CleanUp().
DecompressEngine& TheDecompressEngine();

}  // namespace inflate
