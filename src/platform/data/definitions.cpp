#include "platform/data/definitions.h"
