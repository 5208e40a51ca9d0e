#pragma once
// Folder and file modes that hold for root too. Root reads and searches any
// folder whatever its mode (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); while an
// object of this class lives, the calling thread does without both, so a
// folder of mode 000 really cannot be read. Capabilities belong to a thread,
// so only what this thread runs is affected. For any other user, nothing
// changes: the modes already apply.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nimbrel::testing {

class ModesApply {
public:
    ModesApply() {
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ModesApply() {
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    ModesApply(const ModesApply&) = delete;
    ModesApply& operator=(const ModesApply&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

}  // namespace nimbrel::testing
