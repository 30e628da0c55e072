// Collects the benchmark corpus; see inflate_corpus.h.
#include "bench/inflate_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

namespace fsys = std::filesystem;

// Builds the corpus in two steps: SortedFiles lists the acceptable files under a folder, and Take
// loads them in that order until a byte budget is spent. Directory iteration order is unspecified,
// so the sort decides which files fit the budget. Libraries and documentation have separate
// budgets but are appended to one vector, libraries first.
std::vector<fsys::path> SortedFiles(const fsys::path& root, bool recursive, bool (*accept)(const fsys::path&)) {
  std::vector<fsys::path> paths;
  std::error_code error;
  auto take = [&](const fsys::directory_entry& entry) {
    // is_regular_file follows links, so without the second test a library would count again
    // through each link to it.
    if (entry.is_regular_file(error) && !entry.is_symlink(error) && accept(entry.path())) {
      paths.push_back(entry.path());
    }
  };
  if (recursive) {
    // increment resets error, so a failed test inside take doesn't end the walk; a missing root
    // gives an empty list.
    for (fsys::recursive_directory_iterator it(root, fsys::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      take(*it);
    }
  } else {
    for (fsys::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) take(*it);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// With a budget of 10 and a limit of 4, files of 6, 3 and 9 bytes give 4, 3 and 3.
void Take(const std::vector<fsys::path>& paths, std::size_t budget, std::size_t maxFileBytes,
          std::vector<CorpusFile>& corpus) {
  std::size_t taken = 0;
  for (const auto& path : paths) {
    if (taken >= budget) break;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() > maxFileBytes) data.resize(maxFileBytes);
    if (data.size() > budget - taken) data.resize(budget - taken);
    // Empty files and files that can't be opened both end up here and use no budget.
    if (data.empty()) continue;
    taken += data.size();
    corpus.push_back({path.string(), std::move(data)});
  }
}

}  // namespace

std::vector<CorpusFile> CollectCorpus(std::size_t binaryBytes, std::size_t textBytes, std::size_t maxFileBytes) {
  std::vector<CorpusFile> corpus;
  // Searching the whole name also accepts versioned names such as libz.so.1, whose extension is
  // .1.
  Take(SortedFiles("/usr/lib/x86_64-linux-gnu", false,
                   [](const fsys::path& p) { return p.filename().string().find(".so") != std::string::npos; }),
       binaryBytes, maxFileBytes, corpus);
  Take(SortedFiles("/usr/share/doc", true,
                   [](const fsys::path& p) {
                     const std::string ext = p.extension().string();
                     return ext != ".gz" && ext != ".bz2" && ext != ".xz" && ext != ".zip" && ext != ".png" &&
                            ext != ".jpg" && ext != ".gif";
                   }),
       textBytes, maxFileBytes, corpus);
  return corpus;
}

}  // namespace bench
