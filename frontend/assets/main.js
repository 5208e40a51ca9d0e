// Entry module: the document has been parsed when a module script runs.
import { start } from './wiring.js';

start();
