// The patch engine's reset and rebuild calls; see engine_calls.h.
#include "patch/engine_calls.h"

#include "patch/patch_engine.h"

namespace patch {

std::int16_t StartPatchEngine() {
  PatchRequest start;
  start.opCode = kPatchStart;
  start.startFlags = 1;
  // The request lives on this stack frame, so its address is good only until PatchDispatch
  // returns; the other calls here work the same way.
  return PatchDispatch(&start);
}

std::int16_t ShutDownPatchEngine() {
  PatchRequest shutDown;
  shutDown.opCode = kPatchShutDown;
  shutDown.startFlags = 1;
  return PatchDispatch(&shutDown);
}

std::int16_t ResetPatchEngine() {
  PatchRequest reset;
  reset.opCode = kPatchReset;
  // Start and shutdown pass 1 here, a rebuild passes 0.
  reset.startFlags = 2;
  return PatchDispatch(&reset);
}

std::int16_t RebuildNewFile(fs::FileRef output, update::FileRec& oldFile, update::FileRec& updateFile,
                            const update::UpdateFileHeader& header, const update::UpdateFileRecord& oldRecord,
                            const update::NewFileRecord& newRecord, PatchProgressProc progress) {
  PatchRequest request;
  request.opCode = kPatchRebuild;
  // The difference decoder seeks to an absolute offset before it writes held bytes, so the output
  // must be seekable.
  request.outputFile = output;
  request.startFlags = 0;
  // When this is not null, the difference decoder reports after each command, and a true result
  // from Progress ends the block with kPatchCancelled.
  request.progressProc = progress;
  request.header = &header;
  request.oldFile = &oldFile;
  request.updateFile = &updateFile;
  request.oldRecord = &oldRecord;
  request.newRecord = &newRecord;
  return PatchDispatch(&request);
}

}  // namespace patch
