// The library of crossings-and-brackets in WebAssembly: the answers and completions of
// nearest_crossing, brackets_brute, brackets_dp and brackets_greedy, byte for byte.

/** A line a*x + b*y + c = 0 (every coefficient a signed 32-bit integer). */
export type Line = readonly [number, number, number] | { a: number; b: number; c: number };

/** Lines as an array of them, or flat: a0 b0 c0 a1 b1 c1 ... */
export type Lines = ArrayLike<Line> | Int32Array;

/** The program's input (n q, n lines a b c, q queries u v w), as text or bytes. */
export type Input = string | Uint8Array;

/** A failure, in the words the program writes after "PROGRAM: ". */
export class CabError extends Error {
  readonly name: 'CabError';
  /** The library's status code (out of memory 1, too long 2, ..., see status.hpp). */
  readonly code: number;
  /** With a whole problem: the results of the queries before the one that failed. */
  answered?: Array<number | Answer> | Float64Array;
  /** From parseInput, on an error at a query: what was read before it. */
  problem?: Problem;
}

export interface Problem {
  /** The line set, flat. */
  lines: Int32Array;
  /** The queries, flat. */
  queries: Int32Array;
}

export interface Answer {
  /** The distance, the double the program prints with %.20lf. */
  distance: number;
  /** Where it came from: a line crossing a line parallel to the query, the final strip test, or neither (1e200 / |(u, v)|). */
  source: 'none' | 'parallel' | 'strip';
  /** The two lines of the crossing (indices from 0), or -1 with none. */
  line1: number;
  line2: number;
  /** The crossing point as the search computed it (0 with none). */
  x: number;
  y: number;
  /** The answer's line as nearest_crossing --explain writes it, without its newline. */
  text: string;
}

/** One strip test of the bisection: the half-width tested, whether the edge orders differed, the bounds after it. */
export interface BisectionStep {
  halfWidth: number;
  differ: boolean;
  lo: number;
  hi: number;
}

/** An answer's numbers with the 61 strip tests that led to it: the 60 halvings, then the final test at the upper bound. */
export interface Trace extends Omit<Answer, 'text'> {
  steps: BisectionStep[];
}

/** A line set kept in the module's memory, for many queries; free() gives it back. */
export interface LineSet {
  readonly size: number;
  /** The distance to the nearest crossing; k numbers the query (from 1) in a message. */
  distance(query: Line | Int32Array, k?: number): number;
  explain(query: Line | Int32Array, k?: number): Answer;
  trace(query: Line | Int32Array, k?: number): Trace;
  free(): void;
}

export interface MatchedPairs {
  /** The matched pair count, as the programs count it. */
  count: number;
  /** Open and close positions (bytes; of the UTF-8 encoding for a string), in the order the pairs close. */
  pairs: Int32Array;
  /** For every position, the other end of its pair, or -1. */
  partner: Int32Array;
}

export interface Api {
  lineSet(lines: Lines): LineSet;
  /** The program's input read whole; a refused input throws CabError. */
  parseInput(input: Input): Problem;
  /** The distance for every query: from the program's input, or from lines and queries. */
  nearestCrossing(input: Input): Float64Array;
  nearestCrossing(lines: Lines, queries: Lines): Float64Array;
  /** Every answer with the crossing it measures, as --explain gives it. */
  explain(input: Input): Answer[];
  explain(lines: Lines, queries: Lines): Answer[];
  /** Every answer with the bisection's strip tests. */
  trace(input: Input): Trace[];
  trace(lines: Lines, queries: Lines): Trace[];
  /** explain(input), calling progress(done, total) after each query. */
  explainWithProgress(input: Input, progress: (done: number, total: number) => void): Answer[];
  /** A distance as the program prints it: printf("%.20lf") of the GNU C library. */
  formatDistance(distance: number): string;
  /** The completions of brackets_brute, brackets_dp (at most 29,999 bytes) and brackets_greedy (at most 5,999,999). */
  completeBrute<T extends string | Uint8Array>(pattern: T): T;
  completeDp<T extends string | Uint8Array>(pattern: T): T;
  completeGreedy<T extends string | Uint8Array>(pattern: T): T;
  matchedPairs(s: string | Uint8Array): MatchedPairs;
  /** A program run in process: see run() below. */
  run(program: Program, input?: string | Uint8Array, args?: readonly string[]): Promise<RunResult>;
}

export type Program = 'nearest_crossing' | 'brackets_brute' | 'brackets_dp' | 'brackets_greedy';

export interface RunResult {
  /** The exit status. */
  status: number;
  /** The bytes written to standard output. */
  stdout: Uint8Array;
  /** What was written to standard error. */
  stderr: string;
}

/**
 * A program run as a process would run it, in this one: input its standard input, args
 * its arguments (options and messages are the program's own). Each run gets a fresh
 * instance of the program's module. A FILE operand names a file of the module's own
 * file system, which is empty: only '-' (standard input) reads anything. The threads
 * that --threads asks for beyond the one cannot start in WebAssembly, and the run goes
 * on without them, with the same bytes.
 */
export function run(program: Program, input?: string | Uint8Array, args?: readonly string[]): Promise<RunResult>;

/** The API once the module is instantiated; every call gives the same one. */
export function load(): Promise<Api>;

export function matchedPairs(s: string | Uint8Array): MatchedPairs;
