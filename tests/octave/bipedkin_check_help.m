function bipedkin_check_help(reference_file, mex_dir, t)
% BIPEDKIN_CHECK_HELP  Every deliverable in mex_dir has its help text, from
% the help file NAME.m beside NAME.mex, and a call still runs the MEX file:
% `help NAME` starts with the name and a summary, and gives the shape the
% built-in host returned and the input's form; bipedkin_batch's names its
% options. With t (a bipedkin_checks), the checks are added to it (the
% package's test runs them on the installed package); else they are a
% suite of their own.
  own = nargin < 3;
  if own
    t = bipedkin_checks('help');
    addpath(mex_dir);
  end
  ref = bipedkin_read_reference(reference_file);
  for d = ref.deliverables
    where = which(d.name);
    t.expect(strcmp(where, fullfile(mex_dir, [d.name '.mex'])), '%s: a call runs "%s", not the MEX file', ...
             d.name, where);
    text = get_help_text(d.name);
    shape = sprintf('returns a %dx%d double', d.rows, d.cols);
    t.expect(~isempty(regexp(text, ['^\s*' d.name '  \S'], 'once')), ...
             '%s: the help text does not start with the name and a summary:\n%s', d.name, text);
    t.expect(~isempty(strfind(strrep(text, sprintf('\n'), ' '), shape)), '%s: the help text does not say "%s":\n%s', ...
             d.name, shape, text);
    if strcmp(d.form, 'scalar')
      input = 'V is one real number';
    else
      input = 'X is the state';
    end
    t.expect(~isempty(strfind(text, input)), '%s: the help text does not say "%s":\n%s', d.name, input, text);
  end
  text = get_help_text('bipedkin_batch');
  t.expect(strcmp(which('bipedkin_batch'), fullfile(mex_dir, 'bipedkin_batch.mex')), ...
           'a call of bipedkin_batch runs "%s"', which('bipedkin_batch'));
  for word = {'fast', 'derivative', 'closest'}
    t.expect(~isempty(strfind(text, word{1})), 'the help text of bipedkin_batch does not mention %s:\n%s', word{1}, text);
  end
  if own
    t.report();
  end
end
