#include "testing/transcript.h"
