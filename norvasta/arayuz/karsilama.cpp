#include "norvasta/arayuz/karsilama.h"
