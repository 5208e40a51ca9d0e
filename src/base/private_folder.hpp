#pragma once
// A folder of the system's temporary space that only this user can enter,
// removed with everything in it when its owner goes.
#include <string>

#include "base/result.hpp"

namespace nimbrel {

class PrivateFolder {
public:
    static Result<PrivateFolder> Create();

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const std::string& Path() const { return path_; }
    // Writes `bytes` as the new file `name` (a plain name, no folder) in the folder.
    Result<std::string> Write(const std::string& name, const std::string& bytes) const;

private:
    explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace nimbrel
