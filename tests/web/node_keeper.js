// The page's record keeper as the game's tests under Node have it: the same
// copy of the record as the page's (RecordCopy, src/web/record_store.js, put
// in front of this), taking the same messages, but stored at each save into
// the host's file, replaced at once, instead of the browser's storage. The
// game's tests then find on disk what the desktop writer writes: what the
// page's keeper holds after the same plays.
Module.recordKeeper = {
  pending: 0,
  problems: [],
  start: function (path, at, size) {
    this.copy = new RecordCopy(path, HEAPU8.slice(at, at + size));
  },
  change: function (pairs) { this.copy.change(pairs); },
  save: function () {
    var fs = require('fs');
    var path = this.copy.path;
    var temporary = path + '.keeper.tmp';
    try {
      fs.writeFileSync(temporary, this.copy.bytes);
      fs.renameSync(temporary, path);
    } catch (e) {
      try { fs.unlinkSync(temporary); } catch (ignored) {}
      this.problems.push('cannot write ' + path + ': ' + e.code);
    }
  },
  takeProblems: function () {
    var problems = this.problems;
    this.problems = [];
    return problems;
  },
};
