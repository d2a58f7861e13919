#include "tools/localserver/LocalServer.h"
