#include "norvasta/arayuz/hakkinda.h"
