// The entry of a layer's link check (cmake/layers.cmake): the check only links the
// layer's objects with the layers below it and is never run.
int main() { return 0; }
