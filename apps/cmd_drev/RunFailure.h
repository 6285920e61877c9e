#pragma once
// The "Error:" line that ends a failed cmd_drev run.

class RunOutputs;

// Prints the line for the exception being handled (call it inside a catch
// block) on standard output: "Error: <message>" for an LwError (once: a
// message that begins with "Error: " of its own is printed as it is),
// "Error: Memory ran out in <step>" for memory that could not be had,
// "Error: <text> in <step>" for a bare text or another exception, <step>
// being RunStep. The unfinished outputs are removed first
// (RunOutputs::RemoveUnfinished), and the line ends with what became of the
// run's outputs (RunOutputs::WriteFate). Asks for no memory of its own.
void PrintRunFailure(RunOutputs& outputs);
