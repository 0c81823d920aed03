// qvpc: the emulated PC's command line.
int main() { return 0; }
