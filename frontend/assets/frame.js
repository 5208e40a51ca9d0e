// Drawing is coalesced: any number of requests between two frames run the
// job once, in the next animation frame.

// A hidden window gets no frames; then the job runs after this long instead,
// so the page is up to date the moment it shows again.
const NO_FRAME_MS = 500;

const due = new Set();
let frame = 0;
let timer = 0;

/** Asks for job to run in the next animation frame; asking again before then changes nothing. */
export function drawSoon(job) {
  due.add(job);
  if (frame) return;
  frame = requestAnimationFrame(drawDue);
  timer = setTimeout(drawDue, NO_FRAME_MS);
}

function drawDue() {
  cancelAnimationFrame(frame);
  clearTimeout(timer);
  frame = 0;
  const jobs = [...due];
  due.clear();
  for (const job of jobs) job();
}
