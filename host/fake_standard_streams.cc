#include "host/fake_standard_streams.h"
