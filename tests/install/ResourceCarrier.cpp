// A program that exists only for its resources; the tests load it as a data file.
int main() { return 0; }
