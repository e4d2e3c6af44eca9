// The dictionary: the data files of the program, declared once.
#include "platform/storage/filedef.h"
