#include "platform/backup/backup_manager.h"
