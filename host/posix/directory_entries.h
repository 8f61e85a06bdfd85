// The names of a directory's entries as readdir(3) gives them, one call at a time. readdir
// tells the end of the directory and a failed read apart only by errno, so errno is cleared
// before each call: a read that fails part way is a refusal, never a listing that looks whole
// but lacks the names after the failure.
#pragma once

#include <dirent.h>

#include <functional>

#include "host/file_system.h"

namespace hof {

// Reads entries through `next` (readdir on an open directory, or a test's stand-in) until it
// gives none; "." and ".." are left out. When the last call set errno, the listing holds that
// refusal and no names.
DirectoryListing read_directory_entries(const std::function<const dirent*()>& next);

}  // namespace hof
