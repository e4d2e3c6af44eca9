// The backup kit's manager object. Its work (archives, settings, manager window) is set up by
// the frame; here it only exists, as the program constructs it before start-up.
#pragma once

namespace tarnuvo::backup {

class BackupManager {
 public:
  BackupManager() = default;
  BackupManager(const BackupManager&) = delete;
  BackupManager& operator=(const BackupManager&) = delete;
};

}  // namespace tarnuvo::backup
