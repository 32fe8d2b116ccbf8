// Process entry: frame the run, run the job, end the run.
int main() { return 0; }
