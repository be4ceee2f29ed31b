// retain: half a million small objects alive at once, then read back.
// Exercises: the memory and allocation cost of small objects: object literals, objects made by a constructor
// function, a binary tree of nested literals.
function Point(x, y) {
  this.x = x;
  this.y = y;
}
function tree(depth, id) {
  if (depth == 0) {
    return {id: id, depth: 0};
  }
  return {id: id, depth: depth, left: tree(depth - 1, id * 2), right: tree(depth - 1, id * 2 + 1)};
}
function sumTree(t) {
  if (t.depth == 0) {
    return t.id % 1000;
  }
  return (t.id % 1000 + sumTree(t.left) + sumTree(t.right)) % 1000003;
}
function run(nlit, npt, depth) {
  var lits = [];
  var pts = [];
  var i;
  for (i = 0; i < nlit; i++) {
    lits.push({k: i, v: i % 7});
  }
  for (i = 0; i < npt; i++) {
    pts.push(new Point(i % 1000, i % 501));
  }
  var t = tree(depth, 1);
  var s = 0;
  for (i = 0; i < lits.length; i++) {
    s = (s + lits[i].k % 1000 + lits[i].v) % 1000003;
  }
  for (i = 0; i < pts.length; i++) {
    s = (s + pts[i].x + pts[i].y) % 1000003;
  }
  return s * 1000 + sumTree(t) % 1000;
}

out(run(200000, 170000, 16));
