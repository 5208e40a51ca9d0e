// Drawing is coalesced: any number of changes between two frames are drawn
// once, in the next animation frame. Jobs of a lower rank run first, so the
// status line (rank 1) changes in the same frame as the rows it talks about.

// A hidden window gets no frames; then the jobs run after this long instead,
// so the page is up to date the moment it shows again.
const NO_FRAME_MS = 500;

const due = new Map();
let frame = 0;
let timer = 0;

/** Asks for job to run in the next animation frame; asking again before then changes nothing. */
export function drawSoon(job, rank = 0) {
  if (!due.has(job)) due.set(job, rank);
  if (frame) return;
  frame = requestAnimationFrame(drawDue);
  timer = setTimeout(drawDue, NO_FRAME_MS);
}

function drawDue() {
  cancelAnimationFrame(frame);
  clearTimeout(timer);
  frame = 0;
  const jobs = [...due].sort((a, b) => a[1] - b[1]).map(([job]) => job);
  due.clear();
  for (const job of jobs) {
    try {
      job();
    } catch (err) {
      // One failing view does not keep the others from being drawn.
      setTimeout(() => { throw err; });
    }
  }
}
