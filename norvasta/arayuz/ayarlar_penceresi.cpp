#include "norvasta/arayuz/ayarlar_penceresi.h"
