/*
 * Turns a caught error into text for a person and tells whether it was a cancellation. A stored
 * exception is rethrown to recover its type, then handed to the overload for std::exception, which
 * tries the known types before falling back to a generic sentence. System errors are worded by
 * their code and not by what(), which may carry a path; among standard exceptions, what() is shown
 * only for one of no known type.
 */
#include "Platform/Errors/Errors.h"

#include <cerrno>
#include <filesystem>
#include <new>

#include "Platform/Files/Files.h"

namespace kelvara::platform {

namespace {
constexpr const char* kGeneric = "The operation couldn’t be completed.";

// True when `path` lies in the application's folder inside the per-user data folder; a path
// that cannot be told is taken as outside.
bool isInDataFolder(const std::filesystem::path& path) {
  if (path.empty() || !path.is_absolute()) return false;
  const auto folder = (files::applicationSupportDirectory() / "Kelvara").lexically_normal();
  const auto normal = path.lexically_normal();
  auto f = folder.begin();
  auto p = normal.begin();
  // Compares whole path components, so KelvaraOther beside the folder is not taken for Kelvara,
  // while the folder itself counts as inside. An empty last component, which a trailing slash
  // leaves, ends the comparison. Only the text of the paths is compared; links are not followed.
  for (; f != folder.end() && !f->empty(); ++f, ++p) {
    if (p == normal.end() || *p != *f) return false;
  }
  return true;
}
}  // namespace

// A const at namespace scope is local to its source file by default; the extern declarations in
// Errors.h give these two external linkage.
const char* const diskFullDescription = "The disk is full: free some space, then resume.";
const char* const dataFolderNotWritableDescription =
    "Kelvara cannot write to its data folder. Check that your account may write to it and that its disk is not "
    "read-only, then try again.";

std::string genericErrorDescription(const std::string& detail) {
  if (detail.empty()) return kGeneric;
  return std::string(kGeneric) + " (" + detail + ")";
}

std::string systemErrorDescription(const std::error_code& code, bool inDataFolder) {
  // Only in these two categories is the number read as an errno value; elsewhere an equal number
  // means something else.
  if (code.category() != std::generic_category() && code.category() != std::system_category()) {
    return "The system reported an error (" + code.message() + "). Try again; if it keeps happening, see the log.";
  }
  switch (code.value()) {
    case ENOSPC:
    case EDQUOT: return diskFullDescription;
    case EACCES:
    case EPERM:
      if (inDataFolder) return dataFolderNotWritableDescription;
      return "Kelvara is not allowed to open a file or folder it needs. Check its permissions, then try again.";
    case EROFS:
      if (inDataFolder) return dataFolderNotWritableDescription;
      return "Kelvara cannot write there because the disk is read-only. Use a writable disk, then try again.";
    case ENOENT:
      return "A file or folder Kelvara needs is missing. If it was moved or deleted, put it back, then try again.";
    case ENOTDIR:
    case EISDIR:
      return "A file stands where Kelvara needs a folder, or a folder where it needs a file. Move it aside, then "
             "try again.";
    case EIO: return "The disk reported an error while Kelvara was reading or writing. Check the disk, then try again.";
    case ENOMEM: return "Kelvara ran out of memory. Close other programs, then try again.";
    case EMFILE:
    case ENFILE: return "Too many files are open on this computer. Close other programs, then try again.";
    case ENAMETOOLONG: return "A file name is too long. Use a shorter name or folder, then try again.";
    default:
      return "The system reported an error (" + code.message() + "). Try again; if it keeps happening, see the log.";
  }
}

std::string localizedDescription(const std::exception& error) {
  if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) return localized->localizedDescription();
  // filesystem_error derives from system_error, so it has to be tried first; the other way round
  // its path would never decide between the two wordings for a refused write.
  if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    return systemErrorDescription(fs->code(), isInDataFolder(fs->path1()));
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return systemErrorDescription(system->code());
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return systemErrorDescription(std::make_error_code(std::errc::not_enough_memory));
  return genericErrorDescription(error.what());
}

std::string localizedDescription(const std::exception_ptr& error) {
  // Rethrowing a null pointer is undefined, so it is answered first.
  if (!error) return kGeneric;
  // CancellationError is no std::exception; without its own handler it would end in the catch-all
  // and get the generic text.
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return localizedDescription(e);
  } catch (...) {
    return kGeneric;
  }
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const LocalizedError& e) {
    return e.isCancellation();
  } catch (...) {
    return false;
  }
}

}  // namespace kelvara::platform
