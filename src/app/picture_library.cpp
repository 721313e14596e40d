/*
 * Finds the picture library at run time and creates picture desks through its one entry point. The
 * candidates are tried in order until one both loads and has that entry point. The outcome, good
 * or bad, is kept for the process, so a failed search is not repeated by a later call.
 */
#include "app/picture_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "state/failure.h"

namespace kestor {
namespace {

constexpr const char* libraryName = "libkestor_pictures.so";

// After loadLibrary() either `open` is set and `error` is empty, or `open` is null and `error`
// names each candidate's failure.
struct LoadedLibrary {
  OpenPictureDesk open = nullptr;
  std::string error;
};

LoadedLibrary loadLibrary() {
  LoadedLibrary loaded;
  std::string tried;
  for (const std::string& candidate : pictureLibraryCandidates()) {
    // Local symbols: the library keeps its own copies of the code it shares with the program.
    void* handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
      // Read once into a variable: dlerror() clears the message it returns, so a second call would
      // give null.
      const char* why = dlerror();
      tried += (tried.empty() ? "" : "; ") + std::string(why != nullptr ? why : candidate.c_str());
      continue;
    }
    loaded.open = reinterpret_cast<OpenPictureDesk>(dlsym(handle, openPictureDeskSymbol));
    // The handle is left open on purpose, since the function pointer is valid only while the
    // library stays loaded.
    if (loaded.open != nullptr) return loaded;
    tried += (tried.empty() ? "" : "; ") + candidate + ": no entry point " + openPictureDeskSymbol;
    dlclose(handle);
  }
  loaded.error = "cannot load the picture library (" + tried + "); option -n runs without pictures";
  return loaded;
}

}  // namespace

std::vector<std::string> pictureLibraryCandidates() {
  std::vector<std::string> candidates;
  // A variable set to an empty text counts as not set.
  if (const char* named = std::getenv("KESTOR_PICTURES_LIBRARY"); named != nullptr && *named != '\0') {
    candidates.emplace_back(named);
  }
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&pictureLibraryCandidates), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code error;
    // Resolves symbolic links, so a program started through a link looks beside the real file. If
    // the path cannot be resolved, the candidates built from it are left out.
    const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, error);
    if (!error) {
      candidates.push_back((self.parent_path() / libraryName).string());
#ifdef KESTOR_PICTURES_INSTALL_DIR
      // Installed (cmake --install): the library's folder as seen from the program's.
      candidates.push_back((self.parent_path() / KESTOR_PICTURES_INSTALL_DIR / libraryName).lexically_normal().string());
#endif
    }
  }
#ifdef KESTOR_PICTURES_BUILD_PATH
  candidates.emplace_back(KESTOR_PICTURES_BUILD_PATH);
#endif
  return candidates;
}

std::unique_ptr<PictureDesk> openPictureDesk(int* argc, char** argv, bool batch) {
  static std::once_flag once;
  static LoadedLibrary library;
  // Callers on other threads wait here for the first load. The failure is thrown after the call,
  // not inside it: an exception from inside would leave the flag unset and the search would run
  // again.
  std::call_once(once, [] { library = loadLibrary(); });
  if (library.open == nullptr) throw Failure(library.error);
  return std::unique_ptr<PictureDesk>(library.open(argc, argv, batch));
}

}  // namespace kestor
