#include "dialogue/dialogue.h"
int main() { return 0; }
