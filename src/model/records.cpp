/*
 * Builds the starting settings; the two output folders are left as empty strings.
 */
#include "model/records.hpp"

namespace nimbrel::model {

Settings DefaultSettings() {
    Settings s;
    s.DefaultProfile = profile_name::kPrivacy;
    s.Suffix = "_clean";
    s.ReplaceOriginal = false;
    s.PreserveTimestamps = true;
    s.KeepBackups = true;
    return s;
}

}  // namespace nimbrel::model
