// Placeholder until the stand-in decoder lands.
int main() { return 1; }
