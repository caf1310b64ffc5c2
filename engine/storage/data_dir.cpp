/*
 * Forwards the data folder lookup to the platform behind Io().
 */
#include "engine/storage/data_dir.h"

namespace engine {

DataDirResult DataDir() { return Io().DataDir(); }

}  // namespace engine
