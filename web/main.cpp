// The module has no main program: the page calls its functions (web/exports.cpp).
int main() {
  return 0;
}
