#include "norvasta/arayuz/yardim_penceresi.h"
