// The page's record keeper as the game's tests under Node have it: the same
// messages as src/web/record_keeper.js takes (the integers a play changes, and
// save), with the whole record written to the host's file at each save,
// replacing it at once. The game's tests then find on disk what the desktop
// writer writes: what the page's keeper holds after the same plays.
Module.recordKeeper = {
  pending: 0,
  problems: [],
  start: function (path, at, size) {
    this.path = path;
    this.record = HEAPU8.slice(at, at + size);
    this.view = new DataView(this.record.buffer);
  },
  change: function (pairs) {
    for (var i = 0; i + 1 < pairs.length; i += 2) this.view.setInt32(pairs[i] * 4, pairs[i + 1], true);
  },
  save: function () {
    var fs = require('fs');
    var temporary = this.path + '.keeper.tmp';
    try {
      fs.writeFileSync(temporary, this.record);
      fs.renameSync(temporary, this.path);
    } catch (e) {
      try { fs.unlinkSync(temporary); } catch (ignored) {}
      this.problems.push('cannot write ' + this.path + ': ' + e.code);
    }
  },
  takeProblems: function () {
    var problems = this.problems;
    this.problems = [];
    return problems;
  },
};
